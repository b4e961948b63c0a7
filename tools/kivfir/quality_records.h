// `kivfir quality` over inputs that may be finger image records of any of the four formats
// (record_formats.h): a record among the files is recognised by its content and each of its
// views rated, as "FILE view N (finger F, FORMAT)", all within one budget for the record
// (--max-pixels counted over its views as the import counts it, RecordBudget in
// record_formats.h); the image files between records are rated by RateAll as before, and every
// result comes in input order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "quality_batch.h"

namespace kivfir {

void RateInputs(const std::vector<std::string>& paths, const RateOptions& options, int jobs,
                const std::function<void(const QualityResult&)>& done);

}  // namespace kivfir
