#include "lib/function_table.hpp"

#include "binding/batch.hpp"
#include "binding/function.hpp"
#include "integrated/discrete_flux_map.hpp"
#include "integrated/flux_maps.hpp"
#include "integrated/integrated_heyrovsky.hpp"
#include "integrated/integrated_witt_mao.hpp"
#include "kernels/heyrovsky.hpp"
#include "kernels/witt_mao.hpp"

namespace quorvine::lib {

std::span<PyMethodDef> function_table() {
    // One row per function, in registration order:
    //   binding::function<"python_name(param, ...)", &routine>(),
    // The text is the Python text signature; the parameter names must be as
    // many as the routine's parameters, whose types (double or FloatVector)
    // choose the argument conversions, and whose return type the result's; a
    // routine of separations may name its allocation-free entry third.
    static PyMethodDef table[] = {
        binding::function<"witt_mao_magnification(l, re, rstar)", &kernels::witt_mao_magnification,
                          &kernels::witt_mao_magnification_into>(),
        binding::function<"integrated_witt_mao_magnification(l, re, rstar)",
                          &integrated::integrated_witt_mao_magnification>(),
        binding::function<"integrated_flux_map_witt_mao_magnification(l, re, rstar, bl, bf)",
                          &integrated::integrated_flux_map_witt_mao_magnification>(),
        binding::function<"multi_witt_mao_magnification(l, re, rstar)",
                          &binding::multi_witt_mao_magnification>(),
        binding::function<"heyrovsky_magnification(l, r, re, rstar)", &kernels::heyrovsky_magnification>(),
        binding::function<"integrated_heyrovsky_magnification(l, re, rstar)",
                          &integrated::integrated_heyrovsky_magnification>(),
        binding::function<"integrated_flux_map_heyrovsky_magnification(l, re, rstar, bl, bf)",
                          &integrated::integrated_flux_map_heyrovsky_magnification>(),
        binding::function<"discrete_flux_map_heyrovsky_magnification(l, re, rstar, bl, bf)",
                          &integrated::discrete_flux_map_heyrovsky_magnification,
                          &integrated::discrete_flux_map_heyrovsky_magnification_into>(),
    };
    return table;
}

}  // namespace quorvine::lib
