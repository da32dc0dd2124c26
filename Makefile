# make          build everything (build/); says what to install first when something is missing
# make deps     install what is missing (Debian packages; npm packages when the lockfile changed)
# make run      install what is missing, build, start the desktop program
# make test     install what is missing, build, run every test
# make bench    run the benchmarks of bench/
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps check configure build run test bench install clean

all: build

deps:
	scripts/install-deps.sh

check:
	@scripts/install-deps.sh --check

$(BUILD)/build.ninja: | check
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

configure: $(BUILD)/build.ninja

build: check configure
	cmake --build $(BUILD) -j $(JOBS)

# The installation first, then the build, also under make -j.
run: deps
	@$(MAKE) --no-print-directory build
	$(BUILD)/tomeweave

test: deps
	@$(MAKE) --no-print-directory build
	cd frontend && npm test --silent
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@$(MAKE) --no-print-directory build
	cmake --build $(BUILD) --target run-bench-editor run-bench-epub run-bench-export run-bench-newsletter run-bench-startup

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) frontend/dist
