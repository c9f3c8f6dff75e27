#include "calc/calculation_mode.h"

namespace sumcheck {

void run_calculation_mode(CalculationParts parts) {
  // The table and the report come with the printer; until then the mode
  // ends at once.
  parts.console.end_program();
}

}  // namespace sumcheck
