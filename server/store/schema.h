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
      // 4: kept counts, so that a rank and a board's size never need a pass over its runs: the
      // shown runs of each board per (won, score), and per board. They are built here from the
      // runs already stored and from then on changed in the same transaction as the runs. The
      // board's index now follows the board's order, so its top is read straight off it.
      R"(CREATE TABLE daily_counts (
           game TEXT NOT NULL,
           day TEXT NOT NULL,
           look TEXT NOT NULL,
           won INTEGER NOT NULL,
           score BIGINT NOT NULL,
           runs BIGINT NOT NULL,
           PRIMARY KEY (game, day, look, won, score));
         CREATE TABLE daily_boards (
           game TEXT NOT NULL,
           day TEXT NOT NULL,
           look TEXT NOT NULL,
           runs BIGINT NOT NULL,
           PRIMARY KEY (game, day, look));
         INSERT INTO daily_counts (game, day, look, won, score, runs)
           SELECT game, day, look, won, score, count(*) FROM daily_runs WHERE hidden = 0
           GROUP BY game, day, look, won, score;
         INSERT INTO daily_boards (game, day, look, runs)
           SELECT game, day, look, count(*) FROM daily_runs WHERE hidden = 0
           GROUP BY game, day, look;
         DROP INDEX daily_runs_board;
         CREATE INDEX daily_runs_order
           ON daily_runs (game, day, look, hidden, won DESC, score DESC, ord, player);)",
      // 5: a share code for each kept run, unique within its game (the store gives the runs
      // already stored fresh codes in the same transaction; until then they have none, and
      // none never collides), and the runs by day, so that the days past keeping are found
      // without a pass over the rest.
      R"(ALTER TABLE daily_runs ADD COLUMN code TEXT;
         CREATE UNIQUE INDEX daily_runs_code ON daily_runs (game, code);
         CREATE INDEX daily_runs_day ON daily_runs (day);)",
  };
  return migrations;
}

// The schema version this program writes and expects.
inline int schemaVersion() { return static_cast<int>(schemaMigrations().size()); }

// The first version that keeps the daily board's counts: a store migrating across it says how
// many runs it counted.
inline constexpr int kDailyCountsVersion = 4;
// The first version whose runs carry share codes: a store migrating across it gives every run it
// holds a code of its own.
inline constexpr int kRunCodesVersion = 5;

}  // namespace zaqora
