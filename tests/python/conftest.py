"""Shared paths and helpers of the Python package's tests (run by ctest with the built module)."""

import os
import subprocess
from pathlib import Path

import pytest

SOURCE_DIR = Path(os.environ.get("LCFIT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD_DIR = Path(os.environ.get("LCFIT_BUILD_DIR", SOURCE_DIR / "build-test")).resolve()
REALDATA = SOURCE_DIR / "tests" / "realdata"


def binary(name):
    path = BUILD_DIR / name
    if not path.exists():
        pytest.fail("%s is not built (LCFIT_BUILD_DIR=%s)" % (name, BUILD_DIR))
    return str(path)


def run(command, cwd=None, stdin=None):
    return subprocess.run(command, cwd=cwd, input=stdin, capture_output=True, text=True, timeout=600)


@pytest.fixture
def realdata():
    return REALDATA
