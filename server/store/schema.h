// The schema, as numbered migrations; a store applies those above its recorded version at start.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zaqora {

// Plain SQL that both SQLite and PostgreSQL read the same way.
inline const std::vector<std::string_view>& schemaMigrations() {
  static const std::vector<std::string_view> migrations = {
      // 1: players, the last sync of each of their devices, and hello counts.
      R"(CREATE TABLE players (
           id TEXT PRIMARY KEY,
           gems BIGINT NOT NULL DEFAULT 0,
           inv TEXT NOT NULL DEFAULT '[]',
           seasons TEXT NOT NULL DEFAULT '{}',
           daily_last TEXT NOT NULL DEFAULT '',
           daily_step BIGINT NOT NULL DEFAULT 0,
           daily_total BIGINT NOT NULL DEFAULT 0,
           created TEXT NOT NULL);
         CREATE TABLE devices (
           player TEXT NOT NULL REFERENCES players (id),
           device TEXT NOT NULL,
           seq BIGINT NOT NULL,
           applied BIGINT NOT NULL,
           PRIMARY KEY (player, device));
         CREATE TABLE hellos (
           day TEXT NOT NULL,
           game TEXT NOT NULL,
           platform TEXT NOT NULL,
           fresh INTEGER NOT NULL,
           count BIGINT NOT NULL,
           PRIMARY KEY (day, game, platform, fresh));)",
      // 2: players erased on request, by the SHA-256 of their id, so the id stays refused.
      R"(CREATE TABLE erased_players (
           id_hash TEXT PRIMARY KEY,
           erased TEXT NOT NULL);)",
      // 3: the daily board: each player's best replayed run per game, day and look, and the
      // display name players choose for it.
      R"(CREATE TABLE daily_runs (
           game TEXT NOT NULL,
           day TEXT NOT NULL,
           look TEXT NOT NULL,
           player TEXT NOT NULL REFERENCES players (id),
           score BIGINT NOT NULL,
           won INTEGER NOT NULL,
           stars INTEGER NOT NULL,
           bombs INTEGER NOT NULL,
           rainbows INTEGER NOT NULL,
           shots TEXT NOT NULL,
           ord BIGINT NOT NULL,
           hidden INTEGER NOT NULL DEFAULT 0,
           PRIMARY KEY (game, day, look, player));
         CREATE INDEX daily_runs_board ON daily_runs (game, day, look, hidden, won, score, ord);
         ALTER TABLE players ADD COLUMN name TEXT NOT NULL DEFAULT '';)",
  };
  return migrations;
}

// The schema version this program writes and expects.
inline int schemaVersion() { return static_cast<int>(schemaMigrations().size()); }

}  // namespace zaqora
