# The whole set-up on a fresh machine is `make run` or `make test`: both
# install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export NO_COLOR := 1

.PHONY: all setup native build test test-native run bench clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD_DIR)/CMakeCache.txt: CMakeLists.txt | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

native: setup $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: native

# ctest runs every GoogleTest suite and ends the run with its summary.
test-native: native
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test: test-native

run: build
	@if [ -x $(BUILD_DIR)/vexalune ]; then exec $(BUILD_DIR)/vexalune; \
	else echo "The Vexalune application is not built yet (only the store exists so far)."; fi

bench: native
	$(BUILD_DIR)/bench/store_bench

clean:
	rm -rf $(BUILD_DIR) dist
