#pragma once
// Everything the program holds for the whole run: the loaded data, the settings, the last fit,
// the fit tables and the open file units.

#include <string>

#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "fit/fit_tables.h"
#include "input/file_names.h"
#include "input/load_observations.h"
#include "input/observation_set.h"

namespace lcfit {

struct Session {
  ObservationSet observations;
  FitSettings settings;
  FitSolution solution;
  FitTables tables;
  InputUnits units;          // units 1 and 3
  double reportedPeriod = 0.0;  // the period of the fit that the last report showed
  std::string nameField = std::string(kNameFieldLength, ' ');
};

}  // namespace lcfit
