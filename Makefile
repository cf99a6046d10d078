# Thin wrappers over scripts/.
.PHONY: run test build bench clean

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

clean:
	rm -rf build build-asan
