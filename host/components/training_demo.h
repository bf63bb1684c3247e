// The training part of the demonstration: a training company, a course with its place,
// kind, article and trainer, a client company with a contact, two trainees (one of them
// funded by an OPCA that has a contact), and the documents that can be sent for them.
#pragma once

#include <string>
#include <vector>

namespace host {

class Host;

/// A training document of the demonstration: what `vntemail send` takes to send it.
struct TrainingDemoDocument {
  std::string kind;     // "CONVENTION", "ATTESTATION", "LETTRE"
  std::string key;      // its key: a trainee line or a course code
  std::string trainer;  // trainer code for a mission letter, else ""
  std::string pdf;      // file name of its PDF in the demonstration folder
  std::string title;    // what its PDF shows
};

/// Writes the training demonstration records. Idempotent (unchanged records are not written
/// again). Throws a host failure (Exception*) when a table cannot be written.
void seed_training_demo(Host& host);

/// The demonstration's training documents, in the order `init --demo` lists them.
const std::vector<TrainingDemoDocument>& training_demo_documents();

namespace demo {
inline constexpr const char* kCourse = "SEC2026A";          // the course
inline constexpr const char* kTraineeLine = "SEC2026A01";   // trainee paid by the company
inline constexpr const char* kFundedLine = "SEC2026A02";    // trainee funded by the OPCA
inline constexpr const char* kTrainer = "ANI01";
inline constexpr const char* kTrainingClientCode = "ATB";   // code of the trainees' company
}  // namespace demo

}  // namespace host
