# The README's commands. Release build in build/release, test build (sanitizers) in build/test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR := $(if $(CI),-DRR_WERROR=ON,)

.PHONY: run test build bench deps clean

deps:
	@tools/install-deps

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRR_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build build/release -j $(JOBS)

run: build
	build/release/app/Rurureru

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRR_SANITIZE=ON -DRR_TESTS=ON $(WERROR) $(CMAKE_FLAGS)
	cmake --build build/test -j $(JOBS)
	tools/run-tests build/test

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRR_TESTS=OFF -DRR_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	tools/run-bench build/bench

clean:
	rm -rf build
