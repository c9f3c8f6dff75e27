# A thin front for CMake: `make`, `make run`, `make test`.
PRESET ?= release
PREFIX ?= /usr/local
DIR    ?= distribution
BUILD  := $(if $(filter release,$(PRESET)),build,build-$(PRESET))
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench install package manifest style format clean windows windows-test windows-package

all: build

$(BUILD)/CMakeCache.txt:
	@bash .ci/install-deps build
	cmake --preset $(PRESET)

build: $(BUILD)/CMakeCache.txt
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	cd distribution && ../$(BUILD)/sumcheck $(ARGS)

test: build
	@bash .ci/install-deps test
	ctest --preset $(PRESET) -j $(JOBS)
	@if [ "$(PRESET)" = release ] && bash .ci/install-deps --check windows; then $(MAKE) --no-print-directory windows-test; fi
	@if [ "$(PRESET)" = release ] && bash .ci/install-deps --check arm64; then $(MAKE) --no-print-directory arm64-test; fi

# The Windows program, cross-built with MinGW-w64: build-windows/sumcheck.exe
# and its tests, which `make test` runs under Wine when the windows set of
# .ci/install-deps is installed.
windows:
	@bash .ci/install-deps windows
	$(MAKE) --no-print-directory build PRESET=windows

windows-test: windows
	ctest --preset windows -j $(JOBS)

# build-windows/sumcheck-<version>-windows-x64.zip and .exe (an NSIS installer)
# for users, and sumcheck-maintainer-<version>-windows-x64.zip (the tool and
# the program it stamps) for maintainers.
windows-package: windows
	cd build-windows && cpack -C Release
	cmake --build build-windows --target maintainer_zip

# The 64-bit ARM Linux program, cross-built: build-arm64/sumcheck and its
# tests, which `make test` runs under qemu-user when the arm64 set of
# .ci/install-deps is installed.
.PHONY: arm64 arm64-test arm64-package
arm64:
	@bash .ci/install-deps arm64
	$(MAKE) --no-print-directory build PRESET=arm64

arm64-test: arm64
	ctest --preset arm64 -j $(JOBS)

# build-arm64/sumcheck_<version>_arm64.deb
arm64-package: arm64
	cd build-arm64 && cpack

# make install PREFIX=/somewhere: the program, its man page, README, licence.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# make package: build/sumcheck_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack

# make manifest DIR=path: the manifest rows for the release in DIR.
manifest: build
	@$(BUILD)/sumcheck-manifest $(DIR)

# The include rules, clang-format and clang-tidy as CI runs them; `make format` applies the format.
style: build
	@bash .ci/install-deps ci
	bash .ci/style

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The kernel benchmark, the whole-run benchmark and a stamped release of
# 10,000 files against xxh128sum -c and b3sum --check (timings are never tests),
# built in build-bench/ (the bench preset): no other build has them on.
bench:
	@bash .ci/install-deps bench
	$(MAKE) --no-print-directory build PRESET=bench
	build-bench/bench/kernel_bench --benchmark_min_time=0.2
	bench/whole_run.sh build-bench
	bench/stamped_release.sh build-bench

# Every build folder of CMakePresets.json (each preset's binaryDir).
PRESET_DIRS = $(shell sed -n 's|.*"binaryDir": *"$${sourceDir}/\([^"]*\)".*|\1|p' CMakePresets.json)

clean:
	rm -rf $(PRESET_DIRS)
