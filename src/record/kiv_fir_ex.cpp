// Lifecycle of the record object: releasing the views (also done by the destructor).
#include "record/kiv_fir_ex.h"

#include "support/allocation.h"

namespace kiv {

CKivFIREx::~CKivFIREx() { ReleaseViews(); }

void CKivFIREx::ReleaseViews() {
  if (views == nullptr) return;
  const uint32_t slots = SlotCount();
  for (uint32_t i = 0; i < slots; ++i) {
    if (!views[i].borrowed) Release(views[i].data);
    views[i].data = nullptr;
    views[i].borrowed = false;
  }
  Release(views);
  views = nullptr;
  slotCount = 0;
}

}  // namespace kiv
