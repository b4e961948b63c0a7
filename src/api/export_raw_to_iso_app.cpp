// The process-wide application object, constructed when the library is loaded. It holds nothing
// and does nothing; no function of the library uses it.
namespace kiv {

class CKivExportRawToISOApp {
 public:
  CKivExportRawToISOApp() {}
};

CKivExportRawToISOApp theApp;

}  // namespace kiv
