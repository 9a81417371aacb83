// The calculator's expressions evaluated by the expression parser library.
#include "extras/extras_module.h"

#include <limits>
#include <muParser.h>

namespace tindrel::extras {

double evaluateExpression(const std::string& expression) {
    try {
        mu::Parser parser;
        parser.SetExpr(expression);
        return parser.Eval();
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace tindrel::extras
