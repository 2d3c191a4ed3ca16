"""The build step of the Python package quorlex (pyproject.toml holds the rest): its extension is
the CMake build's own target quorlex_python, built by CMake from the project's sources, and its
version is the one of project() in CMakeLists.txt, so that no list of sources or version is kept
twice. Everything the build makes goes under build/, setuptools' own folders included."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    """The VERSION of project() in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*quorlex\s+VERSION\s+([0-9.]+)", text, re.MULTILINE)
    if not match:
        raise SystemExit("CMakeLists.txt: no project(quorlex VERSION ...)")
    return match.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds as the target named target."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class BuildWithCMake(build_ext):
    """Configures the project for this interpreter, without tests or benchmarks, builds the
    extension's target alone, and takes the module CMake made."""

    def build_extension(self, ext):
        import pybind11

        cmake_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(cmake_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQUORLEX_BUILD_TESTS=OFF",
            "-DQUORLEX_BUILD_BENCH=OFF",
            "-DQUORLEX_BUILD_PYTHON=ON",
            "-DPython3_EXECUTABLE=" + sys.executable,
            "-Dpybind11_DIR=" + pybind11.get_cmake_dir(),
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(cmake_dir), "--target", ext.target,
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = cmake_dir / "python" / "package" / "quorlex" / pathlib.Path(
            self.get_ext_filename(ext.name)).name
        if not built.is_file():
            raise SystemExit(f"CMake did not make {built}: is pybind11-dev installed?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own folders are build/ by default; the metadata's folder must exist beforehand.
BUILD = ROOT / "build"
BUILD.mkdir(exist_ok=True)

setup(
    version=project_version(),
    packages=["quorlex"],
    package_dir={"": "python"},
    package_data={"quorlex": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("quorlex._quorlex", "quorlex_python")],
    cmdclass={"build_ext": BuildWithCMake},
    # The metadata goes under build/ too, not beside the sources.
    options={"egg_info": {"egg_base": str(BUILD)}},
)
