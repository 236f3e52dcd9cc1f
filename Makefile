# The whole set-up on a fresh machine is `make run` or `make test`: both
# install what is missing first.
BUILD_DIR ?= build
JOBS ?= 4
export NO_COLOR := 1

.PHONY: all setup native ui build test test-ui test-browser test-native run bench clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD_DIR)/CMakeCache.txt: CMakeLists.txt | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

native: setup $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# npm ci runs again whenever package-lock.json is newer than the last install.
node_modules/.vexalune-installed: package-lock.json | setup
	npm ci --prefer-offline --no-audit --no-fund
	touch $@

# The interface, built into dist/ for the native shell to embed.
ui: node_modules/.vexalune-installed
	npm run --silent build

build: ui native

test-ui: node_modules/.vexalune-installed
	npm run --silent typecheck
	npm run --silent test

# Playwright on Debian's Chromium against dist/ and the test pages of
# test/browser/pages/ (built into $(BUILD_DIR)/browser-pages).
test-browser: ui
	@if ls test/browser/pages/*.html >/dev/null 2>&1; then BUILD_DIR=$(BUILD_DIR) npm run --silent build:test-pages; fi
	BUILD_DIR=$(BUILD_DIR) npm run --silent test:browser

# ctest runs every GoogleTest suite and ends the run with its summary.
test-native: native
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The interface suites (Vitest, then the browser suites) run first, so the whole run ends with ctest's summary.
test: ui
	$(MAKE) --no-print-directory test-ui
	$(MAKE) --no-print-directory test-browser
	$(MAKE) --no-print-directory test-native

run: build
	exec $(BUILD_DIR)/vexalune

bench: build
	$(BUILD_DIR)/bench/store_bench
	BUILD_DIR=$(BUILD_DIR) node bench/shell_bench.mjs

clean:
	rm -rf $(BUILD_DIR) dist
