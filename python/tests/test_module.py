import inspect

import wexla_python

ATTRIBUTES = ["__version__", "__doc__", "parse_formula", "Formula", "Variables", "MonitorOutput", "Monitor"]


def test_version():
    assert wexla_python.__version__ == "0.2.2"


def test_all_lists_the_seven_attributes_in_order():
    assert wexla_python.__all__ == ATTRIBUTES
    assert all(hasattr(wexla_python, name) for name in ATTRIBUTES)


def test_usage_text_sections():
    doc = wexla_python.__doc__
    assert doc.endswith("\n") and not doc.endswith("\n\n")
    sections = doc[:-1].split("\n\n")
    assert len(sections) == 4
    assert sections[0] == "Online Signal Temporal Logic (STL) monitoring library."
    assert sections[1].splitlines() == [
        "This library provides efficient online monitoring of STL formulas with multiple semantics:",
        "- DelayedQualitative/EagerQualitative: true/false evaluation",
        "- DelayedQuantitative: robustness as a single float value",
        "- Rosi: robustness as an interval (min, max)",
    ]
    for section, heading in zip(sections[2:], ["Example using parse_formula (recommended):",
                                               "Example using Formula builder methods:"]):
        lines = section.splitlines()
        assert lines[0] == heading
        assert lines[1] == "-" * len(heading)
        assert all(line.startswith(">>> ") for line in lines[2:])
        assert lines[2] == ">>> import wexla_python"
    assert ">>> phi = wexla_python.parse_formula('G[0, 5](x > 0.5)')" in sections[2]
    assert ">>> print(output.to_dict())" in sections[2]
    assert (">>> phi = wexla_python.Formula.always(0, 5, wexla_python.Formula.gt('x', 0.5))"
            in sections[3])
    assert sections[3].splitlines()[-2:] == [">>> print(str(output))  # Display format",
                                             ">>> print(repr(output))  # Debug format"]
    for word in ["Rust", "C++"]:
        assert word not in doc


def test_parse_formula_is_a_builtin_function_of_the_module():
    function = wexla_python.parse_formula
    assert inspect.isbuiltin(function)
    assert function.__name__ == "parse_formula"
    assert function.__module__ == "wexla_python"
    assert function.__text_signature__ == "(formula_str)"
    assert function.__doc__ is None
    assert str(inspect.signature(function)) == "(formula_str)"
