"""Solution.write against the dialogue's own menu: the names it gives the files, its refusals, and
the writer every lcfit command uses (NAME~, links, nothing left behind)."""

import os
import shutil

import numpy as np
import pytest

import lcfit
from conftest import binary, run

SETTINGS = "%5d%10s%10s%5d" % (4, "5.25807698", "0.00001", 1)


def entries(folder):
    return sorted(os.listdir(folder))


def dialogue_writes(folder, realdata, answer):
    """The files lcfit's dialogue writes for `answer` typed at its post-fit menu, by name."""
    folder.mkdir()
    shutil.copy(realdata / "EROS.V", folder / "EROS.V")
    done = run([binary("lcfit")], cwd=folder, stdin="EROS\n%s\nA\n%s\nX\n" % (SETTINGS, answer))
    assert done.returncode == 0, done.stdout + done.stderr
    return {name: (folder / name).read_bytes() for name in entries(folder)
            if name not in ("EROS.V", "EROS.SCN")}


@pytest.fixture
def solution(realdata):
    return lcfit.read_observations(realdata / "EROS.V").fit(5.25807698, 4)


@pytest.mark.parametrize("answer", ["FIT", "A.B.C", "STAR.DAT", "ST.X1234", "AB CD"])
def test_write_names_and_fills_the_files_as_the_dialogues_menu(tmp_path, realdata, solution, answer):
    expected = dialogue_writes(tmp_path / "dialogue", realdata, answer)
    assert len(expected) == 2
    (tmp_path / "py").mkdir()
    written = solution.write(tmp_path / "py" / answer)
    assert {os.path.basename(name) for name in written} == set(expected)
    assert {name: (tmp_path / "py" / name).read_bytes() for name in entries(tmp_path / "py")} == expected


def test_write_refuses_the_observation_file(tmp_path, realdata):
    shutil.copy(realdata / "EROS.V", tmp_path / "EROS.V")
    observations = (tmp_path / "EROS.V").read_bytes()
    fit = lcfit.read_observations(tmp_path / "EROS.V").fit(5.25807698, 4)
    for attempt in range(2):
        with pytest.raises(ValueError, match="^File in use, not overwritten: .*EROS.V$"):
            fit.write(tmp_path / "EROS.V")
    assert entries(tmp_path) == ["EROS.V"]
    assert (tmp_path / "EROS.V").read_bytes() == observations


@pytest.mark.parametrize("name,message", [
    ("OLD.FAZ", "^Result file and summary file would be the same: .*OLD.FAZ$"),
    (".x", "^No file name before the extension - not written. "),
])
def test_write_refuses_names_the_menu_refuses(tmp_path, solution, name, message):
    with pytest.raises(ValueError, match=message):
        solution.write(tmp_path / name)
    assert entries(tmp_path) == []


def test_a_link_under_the_name_is_kept_as_name_tilde_and_not_followed(tmp_path, solution):
    (tmp_path / "mine").write_text("mine")
    os.symlink("mine", tmp_path / "L.CMP")
    solution.write(tmp_path / "L")
    assert os.readlink(tmp_path / "L.CMP~") == "mine"
    assert not os.path.islink(tmp_path / "L.CMP")
    assert (tmp_path / "mine").read_text() == "mine"
    assert (tmp_path / "L.CMP").read_bytes().endswith(b"\r\n")


def test_a_failed_write_leaves_nothing_that_blocks_the_next(tmp_path, solution):
    (tmp_path / "D.CMP").mkdir()
    with pytest.raises(OSError):
        solution.write(tmp_path / "D")
    assert entries(tmp_path) == ["D.CMP"]
    (tmp_path / "D.CMP").rmdir()
    solution.write(tmp_path / "D")
    assert entries(tmp_path) == ["D.CMP", "D.FAZ"]


def test_a_label_outside_ascii_is_written_as_utf8(tmp_path, realdata):
    observations = lcfit.read_observations(realdata / "EROS.V")
    curves = np.where(observations.curve == 0, "nuit-\u00e9t\u00e9", "zweite")
    relabelled = lcfit.Observations(observations.t, observations.mag, observations.err, curve=curves)
    fit = relabelled.fit(5.25807698, 4)
    fit.write(tmp_path / "U")
    fit.write(tmp_path / "U")
    assert entries(tmp_path) == ["U.CMP", "U.CMP~", "U.FAZ", "U.FAZ~"]
    # The label as the records hold it, byte for byte.
    assert (tmp_path / "U.FAZ").read_bytes() == b"".join(line.encode("utf-8") + b"\r\n"
                                                          for line in fit.summary_file_lines)
    assert "nuit-\u00e9t\u00e9".encode("utf-8") in (tmp_path / "U.FAZ").read_bytes()
