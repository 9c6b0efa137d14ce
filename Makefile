# Thin driver over scripts/setup, CMake presets and ctest.
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench fuzz clean

setup:
	@bash scripts/setup

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/zarvi $(ARGS)

test: build
	@bash scripts/setup --check
	/usr/bin/python3 scripts/check_readme_tests
	ctest --preset default -j $(JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: setup
	cmake --preset default -DZARVI_BUILD_BENCH=ON >/dev/null
	cmake --build --preset default -j $(JOBS)
	bash bench/run

# Each fuzz target runs FUZZ_SECONDS over a copy of its seed corpus (the copy grows, the seeds in
# tests/fuzz/corpus do not); crash inputs land in build/fuzz/runs/<family>/.
FUZZ_SECONDS ?= 60
FUZZ_FAMILIES := cli_args json_args render_request single_instance_message window_state asset_key url remote_fetch_request http_head capture_spec tokenizer head_scan nearby_message native_frame noise_handshake mdns_packet ipc_message

fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@set -e; for family in $(FUZZ_FAMILIES); do \
	  run=build/fuzz/runs/$$family; \
	  mkdir -p $$run/corpus; \
	  cp -n tests/fuzz/corpus/$$family/* $$run/corpus/; \
	  echo "fuzz_$$family: $(FUZZ_SECONDS) s"; \
	  ./build/fuzz/tests/fuzz/fuzz_$$family $$run/corpus -max_total_time=$(FUZZ_SECONDS) \
	    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix=$$run/; \
	done

clean:
	rm -rf build
