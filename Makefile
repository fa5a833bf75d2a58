# Tessarand: `make test` builds and runs every test; `make run` builds and
# renders the first example network.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build test run bench clean

all: build

setup:
	./scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	./scripts/run-demo $(BUILD)

bench: build
	./scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz out
