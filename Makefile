# The two commands that matter: `make play` and `make test`. See README.md.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
.DEFAULT_GOAL := play

SHELL_DIR := build/shell
SHELL_BIN := $(SHELL_DIR)/zaqpop
NPX := npx --no-install

.PHONY: setup build build-web build-shell test typecheck test-unit test-page test-native \
        test-desktop play serve bench balance art-sheet clean

setup:
	tools/setup.sh

build: setup build-web build-shell

build-web:
	node tools/build-web.mjs

# The desktop shell compiles build/web/ in, so it is built after the web front end.
build-shell: build-web
	@if [ -f shell/CMakeLists.txt ]; then \
	  cmake -S shell -B $(SHELL_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	  cmake --build $(SHELL_DIR) -j2; \
	fi

typecheck:
	$(NPX) tsc --noEmit

test-unit:
	$(NPX) vitest run

test-page:
	$(NPX) playwright test -c tests/page/playwright.config.ts

test-native:
	@if [ -f shell/CMakeLists.txt ]; then \
	  ctest --test-dir $(SHELL_DIR) --output-on-failure -L native; \
	fi

test-desktop:
	@if [ -f shell/CMakeLists.txt ]; then \
	  ctest --test-dir $(SHELL_DIR) --output-on-failure -L desktop; \
	fi

test: build typecheck test-unit test-page test-native test-desktop
	@echo "make test: every layer passed"

# The desktop window where a display exists, else the web build on loopback.
play: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && [ -x $(SHELL_BIN) ]; then \
	  exec $(SHELL_BIN); \
	else \
	  exec node tools/serve.mjs; \
	fi

serve: build-web
	node tools/serve.mjs

bench: build
	@for f in tests/bench/*.bench.ts; do [ -e "$$f" ] || continue; echo "== $$f"; node tools/run-ts.mjs "$$f"; done
	@for f in tests/bench/*.bench.mjs; do [ -e "$$f" ] || continue; echo "== $$f"; node "$$f"; done
	@if [ -f shell/CMakeLists.txt ]; then ctest --test-dir $(SHELL_DIR) --output-on-failure -L bench -V | grep -E '^[0-9]+: (bench|  )' || true; fi

# How hard every generated level plays, measured by simulated players over the rules on all cores:
# build/balance/report.html and levels.csv. Options: make balance ARGS="--help".
balance:
	node tools/run-ts.mjs tools/balance/main.ts $(ARGS)

art-sheet: build-web
	node tools/art/sheet.mjs

clean:
	rm -rf build
