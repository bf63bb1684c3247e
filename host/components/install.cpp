/*
 * Prepares a host for the suite. While the database is still closed, it declares the suite's
 * tables in the catalog and labels their fields. Then, on every call, it installs each component,
 * in a fixed order.
 */
#include "host/components/install.h"

#include "host/components/component_catalogue.h"
#include "host/components/efacture_statuses.h"
#include "host/components/field_labels.h"
#include "host/components/printed_documents.h"
#include "host/components/suite_tables.h"
#include "host/components/training_tables.h"
#include "host/runtime/host.h"

namespace host {

void install_components(Host& host) {
  // Before any table is opened: the database is created with every table.
  if (!host.data().is_open()) {
    add_suite_tables(host.data().catalog());
    add_training_tables(host.data().catalog());
    add_component_catalogue_tables(host.data().catalog());
    add_printed_documents_table(host.data().catalog());
    add_efacture_status_table(host.data().catalog());
    // Labelling comes last so that every table declared above gets its labels.
    label_suite_fields(host.data().catalog());
  }
  install_sysascii(host);
  install_sysutil(host);
  install_vntutil(host);
  install_sysdroit(host);
  install_sysmail(host);
  install_sysged(host);
  install_vntparam(host);
  install_pickers(host);
  install_vntefac(host);
  install_syschamp(host);
  install_training_pickers(host);
  install_component_catalogue(host);
}

}  // namespace host
