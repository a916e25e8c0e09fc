"""The module's eight functions, their parameters in order and each parameter's
kind: "v" a float list (any sequence of numbers), "f" one float. The order is the
registration order, which is the order of quorvine.__all__."""

FUNCTIONS = {
    "witt_mao_magnification": (("l", "v"), ("re", "f"), ("rstar", "f")),
    "integrated_witt_mao_magnification": (("l", "v"), ("re", "f"), ("rstar", "f")),
    "integrated_flux_map_witt_mao_magnification": (("l", "v"), ("re", "f"), ("rstar", "f"), ("bl", "v"),
                                                   ("bf", "v")),
    "multi_witt_mao_magnification": (("l", "v"), ("re", "v"), ("rstar", "v")),
    "heyrovsky_magnification": (("l", "f"), ("r", "f"), ("re", "f"), ("rstar", "f")),
    "integrated_heyrovsky_magnification": (("l", "v"), ("re", "f"), ("rstar", "f")),
    "integrated_flux_map_heyrovsky_magnification": (("l", "v"), ("re", "f"), ("rstar", "f"), ("bl", "v"),
                                                    ("bf", "v")),
    "discrete_flux_map_heyrovsky_magnification": (("l", "v"), ("re", "f"), ("rstar", "f"), ("bl", "v"),
                                                  ("bf", "v")),
}

NAMES = list(FUNCTIONS)


def parameters(name):
    """The parameter names of function `name`, in order."""
    return [p for p, _ in FUNCTIONS[name]]


def text_signature(name):
    """The __text_signature__ the function carries, e.g. "(l, re, rstar)"."""
    return "(" + ", ".join(parameters(name)) + ")"
