// Reading the trusted roots.
#include "tls/root_certificates.h"

#include "foundation/files.h"
#include "foundation/mutex.h"

namespace {

mutex roots_mutex{"tls_roots"};
std::shared_ptr<const root_store> roots = std::make_shared<root_store>();

}  // namespace

void load_root_certificates() { load_root_certificates_from(str("certs")); }

void load_root_certificates_from(const str& directory) {
  auto store = std::make_shared<root_store>();
  str listing = list_directory(directory, false);
  while (!listing.empty()) {
    str entry = listing.pop_line();
    str file = entry.field(0, ' ');
    if (file.length() < 4 || !file.right(4).equals_nocase(".cer")) continue;
    str text = read_file(directory + "/" + file, true);
    for (const str& der : pem_certificates(text)) {
      str name, common_name;
      root_certificate_names(der, name, common_name);
      if (!common_name.empty()) store->root_ca[common_name] = name;
      x509_certificate cert;
      str reason;
      if (x509_read(der, cert, reason)) store->certificates.push_back(cert);
    }
  }
  std::shared_ptr<const root_store> done = store;
  roots_mutex.lock();
  roots.swap(done);
  roots_mutex.unlock();
}

std::shared_ptr<const root_store> current_roots() {
  roots_mutex.lock();
  std::shared_ptr<const root_store> copy = roots;
  roots_mutex.unlock();
  return copy;
}
