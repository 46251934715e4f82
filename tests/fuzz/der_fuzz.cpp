// libFuzzer target: der_take, the certificate reader, root_certificate_names
// and load_server_certificate on random DER and PEM. No crash; a pair is
// installed only when its key matches its certificate.
#include "foundation/encoding.h"
#include "tls/der.h"
#include "tls_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tls_fuzz_setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str input(data, int(size));
  str rest = input, contents;
  int tag;
  for (int i = 0; i < 64 && !rest.empty(); i++)
    if (!der_take_quiet(rest, tag, contents)) break;
  x509_certificate cert;
  str reason;
  x509_read(input, cert, reason);
  str name, common_name;
  root_certificate_names(input, name, common_name);
  // The input as the certificate of a PEM text, with a key of the input's
  // tail or the real key.
  int cut = size > 0 ? data[0] % (int(size) + 1) : 0;
  str pem = str("-----BEGIN CERTIFICATE-----\n") +
            base64_encode(input.left(cut), 16) +
            "\n-----END CERTIFICATE-----\n-----BEGIN RSA PRIVATE KEY-----\n" +
            base64_encode(input.substr(cut), 16) +
            "\n-----END RSA PRIVATE KEY-----\n";
  std::shared_ptr<server_identity> id = server_identity_from_pem(pem, reason);
  if (id) {
    x509_certificate c;
    fuzz_check(x509_read(id->certificate, c, reason), "its certificate reads");
    fuzz_check(c.modulus == bigint_to_byte_str(id->key.n),
               "an installed key matches its certificate");
  }
  pem_certificates(input);
  return 0;
}
