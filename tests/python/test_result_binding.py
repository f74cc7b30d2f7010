"""The search's result reaches Python as the engine's document, member by member: every field
of the result's classes is a member of the document and every member is a field, so a member
renamed or added in the engine fails here rather than showing up as None."""

import dataclasses

import numpy as np

import lcfit


def _fields(cls):
    return {f.name for f in dataclasses.fields(cls) if not f.name.startswith("_")}


def test_every_member_of_the_document_is_a_field(realdata):
    result = lcfit.read_observations(realdata / "EROS.V").search(pmin=2, pmax=8, signals=1, window=True,
                                                                 bootstrap=2)
    document = result.to_dict()
    # The variability is a property over the document; "extra" holds members the classes do not
    # know (none today).
    assert set(document) - _fields(lcfit.SearchResult) == {"variability"}
    assert _fields(lcfit.SearchResult) <= set(document)
    for minimum, member in zip(result.minima, document["minima"]):
        assert _fields(lcfit.Minimum) - {"extra"} == set(member) and minimum.extra == {}
        for name in member:
            assert getattr(minimum, name) == member[name] and type(getattr(minimum, name)) is type(member[name])
    for fit, member in zip(result.comparison.orders + result.comparison.groupings,
                           document["comparison"]["orders"] + document["comparison"]["groupings"]):
        assert _fields(lcfit.ModelFit) == set(member)
        assert all(getattr(fit, name) == member[name] for name in member)
    assert _fields(lcfit.Comparison) == set(document["comparison"])
    assert _fields(lcfit.Adopted) == set(document["adopted"])
    assert dataclasses.asdict(result.adopted) == document["adopted"]
    assert dataclasses.asdict(result.bootstrap) == document["bootstrap"]
    assert result.signals == document["signals"] and result.window == document["window"]
    # Numbers as the text of lcscan --json names them: a 32-bit DSP is the double its shortest
    # digits give, not the float widened.
    for minimum in result.minima:
        assert repr(minimum.dsp) == str(np.float32(minimum.dsp))
        assert repr(minimum.pe) == str(np.float32(minimum.pe))
