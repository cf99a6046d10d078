# Thin wrappers over scripts/.
.PHONY: run test build bench fuzz clean

run:
	./scripts/run

test:
	./scripts/test

build:
	./scripts/install-deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build

bench: build
	./build/mirabo_bench
	./scripts/bench-copy

# Each fuzz target of fuzz/ for FUZZ_SECONDS on its corpus (clang needed).
FUZZ_SECONDS ?= 60
fuzz:
	./scripts/install-deps
	./scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz
