// Writes the game's built-in seasons calendar as a seasons file: server/deploy/starter-seasons.json,
// which zaqora-service compiles in and writes into a fresh data folder, so /seasons.json answers
// from the first page load instead of 404. An existing file is left alone unless --force is given
// (after a change to the built-in calendar); the new one appears whole.
import { existsSync, renameSync, writeFileSync } from 'node:fs';
import { BUILTIN_SEASONS } from '../web/services/seasons-builtin';

const target = process.argv[2];
if (!target) {
  console.error('usage: starter-seasons FILE [--force]');
  process.exit(2);
}
if (!existsSync(target) || process.argv[3] === '--force') {
  writeFileSync(`${target}.tmp`, `${JSON.stringify(BUILTIN_SEASONS, null, 2)}\n`);
  renameSync(`${target}.tmp`, target);
  console.log(`zaqpop: wrote the built-in seasons calendar to ${target}`);
}
