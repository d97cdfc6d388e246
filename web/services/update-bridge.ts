// The page's side of the desktop shell's updater: a chunk of its own, loaded only inside the
// shell, that calls the updater's commands through the shell's bridge object. It imports
// nothing so it stays a few hundred bytes.

/** What the shell's update check answers when a newer release exists. */
export interface ShellUpdate {
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson: unknown;
  rid: number;
}

interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  channel?(callback: (message: unknown) => void): unknown;
}

function shell(): ShellBridge {
  const bridge = (globalThis as { __ZAQPOP__?: ShellBridge }).__ZAQPOP__;
  if (!bridge || typeof bridge.invoke !== 'function') throw new Error('the desktop shell bridge is missing');
  return bridge;
}

/** Null when no newer release exists, else the shell's update record. */
export async function check(): Promise<ShellUpdate | null> {
  const answer = await shell().invoke('plugin:updater|check', {});
  return answer === null || answer === undefined ? null : (answer as ShellUpdate);
}

/**
 * Downloads, verifies and installs the update held under `rid`. The shell reports progress on
 * a channel that nobody listens to; once the installer has taken over the program ends, so a
 * successful call may never be seen to settle.
 */
export async function downloadAndInstall(rid: number): Promise<void> {
  const bridge = shell();
  const args: Record<string, unknown> = { rid };
  if (typeof bridge.channel === 'function') args.onEvent = bridge.channel(() => {});
  await bridge.invoke('plugin:updater|download_and_install', args);
}
