import wexla_python


def test_derives_directly_from_base_exception(fatal_error):
    assert fatal_error.__bases__ == (BaseException,)
    assert not issubclass(fatal_error, Exception)


def test_is_one_class_for_the_process(fatal_error):
    from conftest import run_in_thread
    variables = wexla_python.Variables()
    kind, error = run_in_thread(lambda: str(variables))
    assert kind == "raised" and type(error) is fatal_error


def test_is_not_a_module_attribute(fatal_error):
    assert fatal_error.__name__ not in wexla_python.__all__
    assert not any(value is fatal_error for value in vars(wexla_python).values())
