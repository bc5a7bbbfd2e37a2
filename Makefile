# make run   installs what is missing, builds, and runs the product's main job
# make test  installs what is missing, builds, and runs every test
# make bench builds the benchmarks (Release, no self-checks) and runs them
# make fuzz  builds the fuzz targets with clang and runs each for FUZZ_SECONDS
# make package builds the Debian package build/zelvora_<version>_amd64.deb (CPack)
# make check-package builds it and checks it: control fields, dependencies, files, dpkg install
# make check-sanitize builds everything with clang's address and undefined-behaviour
#            sanitizers (in build-sanitize/) and runs every test there
BUILD       ?= build
BENCH_BUILD ?= build-bench
FUZZ_BUILD  ?= build-fuzz
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
JOBS        ?= $(shell nproc)

.PHONY: deps configure build test run bench fuzz package check-package check-sanitize clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVORA_SELF_CHECK=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

run: build
	bash scripts/run.sh $(BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVORA_SELF_CHECK=OFF \
	      -DZELVORA_BENCH=ON -DZELVORA_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash scripts/bench.sh $(BENCH_BUILD)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DZELVORA_FUZZ=ON -DZELVORA_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

package: build
	cmake --build $(BUILD) --target package

check-package: package
	bash packaging/tests/check_package.sh $(BUILD) packaging

# -O1 keeps the sanitized build and its run short; assertions stay on.
check-sanitize: deps
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	      -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	      -DZELVORA_SELF_CHECK=ON -DZELVORA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	bash scripts/check-sanitize.sh $(SANITIZE_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
