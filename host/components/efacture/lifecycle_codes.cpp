/*
 * Holds one fixed table of the platform's status codes, each with its French label and the
 * seller's next step. Lookups search it by code, and the label function falls back to a generic
 * name for a code it lacks.
 */
#include "host/components/efacture/lifecycle_codes.h"

namespace vnt::efacture {
namespace {

// Codes 215 to 219 are absent, so lookups for them return nullptr; an empty next_step means the
// seller has nothing to do.
constexpr LifecycleCode kCodes[] = {
    {200, "Déposée", ""},
    {201, "Émise par la plateforme", ""},
    {202, "Reçue", ""},
    {203, "Mise à disposition", ""},
    {204, "Prise en charge", ""},
    {205, "Approuvée", ""},
    {206, "Approuvée partiellement",
     "Voyez avec l'acheteur la part qu'il conteste ; émettez un avoir pour cette part si elle est fondée."},
    {207, "En litige", "Prenez contact avec l'acheteur pour régler le litige."},
    {208, "Suspendue", "L'acheteur attend des pièces : envoyez-lui ce qu'il demande."},
    {209, "Complétée", ""},
    {210, "Refusée",
     "Prenez contact avec l'acheteur ; si le refus est fondé, émettez un avoir qui annule la facture."},
    {211, "Paiement transmis", ""},
    {212, "Encaissée", ""},
    {213, "Rejetée",
     "Corrigez ce que dit le motif et émettez une nouvelle facture : la facture rejetée est réputée non émise."},
    {214, "Visée", ""},
    {220, "Annulée", ""},
    {221, "Erreur de routage", "Vérifiez l'adresse électronique de l'acheteur dans l'annuaire, puis déposez à nouveau."},
};

}  // namespace

const LifecycleCode* lifecycle_code(int code) {
  // The returned pointer refers to the static table, so it stays valid for the program's life.
  for (const LifecycleCode& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

std::string lifecycle_label(int code) {
  const LifecycleCode* c = lifecycle_code(code);
  // An unknown code such as 299 gives "Statut 299".
  return c ? c->label : "Statut " + std::to_string(code);
}

}  // namespace vnt::efacture
