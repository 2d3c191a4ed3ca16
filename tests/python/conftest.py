"""Fixtures shared by the Python suites."""

import pathlib
import tempfile

import pytest


@pytest.fixture
def workdir():
    """A fresh directory for the programs' runs and the files a test makes, removed afterwards
    with all in it (pytest's own tmp_path keeps its last runs)."""
    with tempfile.TemporaryDirectory(prefix="quorlex-pytest-") as path:
        yield pathlib.Path(path)
