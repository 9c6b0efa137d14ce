# Thin driver over scripts/setup, CMake presets and ctest.
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench clean

setup:
	@bash scripts/setup

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/zarvi $(ARGS)

test: build
	@bash scripts/setup --check
	ctest --preset default -j $(JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: setup
	cmake --preset default -DZARVI_BUILD_BENCH=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	bash bench/run

clean:
	rm -rf build
