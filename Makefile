# Vemra: `make run` starts the product, `make test` runs every test layer.
SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
BUILD_TYPE ?= Release
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build build-client build-cpp run dev test test-cpp test-db test-conformance \
        test-unit test-e2e test-host bench clean

all: build

bootstrap:
	@scripts/bootstrap

build-client: bootstrap
	@npm run --silent -w client build

# The host embeds the interface build, so the client is built first.
build-cpp: build-client
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build: build-cpp

run: bootstrap
	@scripts/run

# Interface with hot reload against the local backend (for developers).
dev: bootstrap
	@scripts/dev

test: build
	@scripts/test-all

test-cpp: build
	@scripts/test-layer cpp

test-db: build
	@scripts/test-layer db

test-conformance: build
	@scripts/test-layer conformance

test-unit: bootstrap
	@scripts/test-layer unit

test-e2e: build
	@scripts/test-layer e2e

test-host: build
	@scripts/test-layer host

bench: build
	@scripts/bench

clean:
	rm -rf $(BUILD_DIR) client/dist
