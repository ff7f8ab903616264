import wexla_python


def test_version():
    assert wexla_python.__version__ == "0.2.2"
