#include "process/hooks.h"

#include "bus/register_hooks.h"
#include "callcontrol/register_hooks.h"
#include "features/register_hooks.h"
#include "media/codecs/register_hooks.h"
#include "media/register_hooks.h"
#include "process/register_hooks.h"
#include "provisioning/register_hooks.h"
#include "records/register_hooks.h"
#include "registrar/register_hooks.h"
#include "services/register_hooks.h"
#include "soap/register_hooks.h"
#include "tls/register_hooks.h"
#include "voicemail/register_hooks.h"
#include "web/register_hooks.h"
#include "webadmin/register_hooks.h"

void set_hooks() {
  register_tls();
  register_media_codecs();
  register_bus();
  register_registrar();
  register_media();
  register_callcontrol();
  register_features();
  register_provisioning();
  register_records();
  register_services();
  register_web();
  register_webadmin();
  register_voicemail();
  register_soap();
  register_process();
}
