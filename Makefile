# The two commands that matter: `make play` and `make test`. See README.md.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
.DEFAULT_GOAL := play

# One native tree (the top-level CMakeLists.txt): the shared libraries of lib/, the shell, the
# service and every native test, built in build/native/.
NATIVE_DIR := build/native
SHELL_BIN := $(NATIVE_DIR)/shell/zaqpop
SERVER_DIR := $(NATIVE_DIR)/server
SERVER_BIN := $(SERVER_DIR)/zaqora-service
LOOPBACK_WEB := build/loopback/web
CONFIGURE_NATIVE := cmake -S . -B $(NATIVE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
NPX := npx --no-install

.PHONY: setup build build-web build-shell build-server test typecheck test-unit test-page \
        test-native test-desktop test-service package test-package play serve bench balance \
        soak-update art-sheet clean windows test-windows

setup:
	tools/setup.sh

build: setup build-web build-shell build-server

# The second copy names the loopback test publisher; the desktop tests' programs carry it, so
# nothing they load points at the real publisher's hosts.
build-web:
	node tools/build-web.mjs
	ZAQPOP_PUBLISHER=config/publisher.loopback.json ZAQPOP_WEB_OUT=$(LOOPBACK_WEB) node tools/build-web.mjs

# The desktop shell compiles build/web/ in, so it is built after the web front end. Its update
# tests publish with the service and serve from it, so this builds the whole native tree.
build-shell: build-web
	$(CONFIGURE_NATIVE)
	cmake --build $(NATIVE_DIR) -j2

# The publisher's service and its tests alone (no web build needed):
# build/native/server/zaqora-service.
build-server:
	$(CONFIGURE_NATIVE)
	cmake --build $(NATIVE_DIR) -j2 --target zaq_server

# The Windows program and its installer build/dist/zaqpop-<version>-setup.exe, cross-built with
# mingw-w64: the native tree without the service, in build/windows/ (libraries from Debian's
# sources, cached by tools/windows/deps.sh). The resource table is made by the Linux build's
# generator, so only that one target of the Linux tree is built here. The Windows toolchain's
# Debian packages are installed here (tools/windows/debian-packages.txt): neither `make build`
# nor `make package` needs them.
WINDOWS_DIR := build/windows
windows: build-web
	tools/windows/setup.sh
	$(CONFIGURE_NATIVE)
	cmake --build $(NATIVE_DIR) -j2 --target zaqpop-embed
	tools/windows/deps.sh build/windows-deps >/dev/null
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_BUILD_TYPE=Release -DZAQ_WITH_SERVER=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/tools/windows/mingw-w64-x86_64.cmake \
	  -DZAQPOP_WINDOWS_DEPS=$(CURDIR)/build/windows-deps \
	  -DZAQPOP_HOST_EMBED=$(CURDIR)/$(NATIVE_DIR)/shell/zaqpop-embed >/dev/null
	cmake --build $(WINDOWS_DIR) -j2

# The Windows build's tests under Wine, headless, in a Wine prefix made for the run. The update
# test's releases are published and served by the Linux service.
test-windows: windows
	cmake --build $(NATIVE_DIR) -j2 --target zaq-release-fixture zaqora-service
	tests/windows/run-tests.sh $(WINDOWS_DIR)/shell

typecheck:
	$(NPX) tsc --noEmit

test-unit:
	$(NPX) vitest run

test-page:
	$(NPX) playwright test -c tests/page/playwright.config.ts

# The shared libraries' tests and the shell's portable core. They read the site compiled into
# the shell (art included), so the shell is built first; finding no tests fails too.
test-native: build-shell
	ctest --test-dir $(NATIVE_DIR) --output-on-failure -L native --no-tests=error

test-desktop:
	ctest --test-dir $(NATIVE_DIR) --output-on-failure -L desktop

# ROUNDS self-update hand-overs in a row through the real service over TLS, beside two busy loops
# (not part of `make test`): prints each round's verdict and the old program's exit status.
ROUNDS ?= 100
soak-update: build-shell
	cmake --build $(NATIVE_DIR) --target zaqpop-update-soak -j2
	xvfb-run -a -s "-screen 0 1280x1024x24" $(NATIVE_DIR)/shell/updater/zaqpop-update-soak --rounds $(ROUNDS)

# The service's tests: the core, the store on SQLite and on a throwaway PostgreSQL cluster, HTTP
# on loopback, and two instances on one database.
test-service: build-server
	ctest --test-dir $(NATIVE_DIR) --output-on-failure -L service

# Linux packages into build/dist/: zaqpop_<version>_amd64.deb and the updater's
# zaqpop-<version>-linux-x86_64.zip (the bare executable). The Windows installer is made by
# `make windows`.
package: build-shell
	cmake --build $(NATIVE_DIR) --target zaqpop_packages

# The packages' contents, desktop entry, lintian and zip, checked from outside.
test-package: package
	tests/package/check-package.sh build/dist "$$(head -n1 VERSION)"

test: build typecheck test-unit test-page test-native test-desktop test-service test-package \
      test-windows
	@echo "make test: every layer passed"

# The desktop window where a display exists, else the publisher's service on loopback.
play: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ] && [ -x $(SHELL_BIN) ]; then \
	  exec $(SHELL_BIN); \
	else \
	  $(RUN_SERVICE); \
	fi

# The publisher's service on loopback even with a display.
serve: build-web build-server
	@$(RUN_SERVICE)

# zaqora-service with SQLite under build/play-data/ and the web build at /zaqpop/; the service
# gives a fresh data folder the built-in seasons calendar and the starter deny list itself. It
# prints "listening on <address>" once ready, and Ctrl-C stops it after open requests finish.
PORT ?= 8080
PLAY_DATA := build/play-data
RUN_SERVICE = mkdir -p $(PLAY_DATA) && \
  echo "zaqpop: the game is at /zaqpop/ on the address below (data in $(PLAY_DATA)/)" && \
  exec $(SERVER_BIN) serve --listen 127.0.0.1:$(PORT) --data $(PLAY_DATA) --site zaqpop=build/web

bench: build
	@for f in tests/bench/*.bench.ts; do [ -e "$$f" ] || continue; echo "== $$f"; node tools/run-ts.mjs "$$f"; done
	@for f in tests/bench/*.bench.mjs; do [ -e "$$f" ] || continue; echo "== $$f"; node "$$f"; done
	@ctest --test-dir $(NATIVE_DIR) --output-on-failure -L bench -V | grep -E '^[0-9]+: (bench|  )' || true
	server/bench/service_bench.sh $(SERVER_DIR)

# How hard every generated level plays, measured by simulated players over the rules on all cores:
# build/balance/report.html and levels.csv. Options: make balance ARGS="--help".
balance:
	node tools/run-ts.mjs tools/balance/main.ts $(ARGS)

art-sheet: build-web
	node tools/art/sheet.mjs

clean:
	rm -rf build
