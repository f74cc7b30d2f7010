/*
 * Drives the console dialogue as a state machine, from the file-name prompt to the stop message.
 * Each handler of Dialogue does one stage on the shared Session and returns the next state, and
 * run() loops until that is Stop. Failures leave the loop as exceptions, which runProgram turns
 * into an error report and an exit status after closing the open units.
 */
#include "driver/program.h"

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "driver/driver_layouts.h"
#include "driver/interrupt.h"
#include "driver/session.h"
#include "fit/fit_pipeline.h"
#include "dialogue/fit_run.h"
#include "dialogue/settings_dialogue.h"
#include "input/load_observations.h"
#include "output/output_files.h"
#include "output/output_names.h"
#include "output/solution_report.h"
#include "records/fatal_error.h"
#include "records/layout.h"

namespace lcfit {

namespace {

// The usual path runs from the file name through loading to the settings, which alternate with fit
// runs. An entry that is not a number leads from the settings to the report and then the menu,
// which leads back to the settings, to a new file, to the output files or to the end.
enum class State {
  AskFileName,
  LoadObservations,
  SettingsDialogue,
  FitRun,
  SolutionReport,
  PostFitMenu,
  WriteOutputFiles,
  Stop,
};

const RecordLayout& fileNamePrompt() {
  // A function-local static is parsed at the first call and reused, so a prompt repeated many
  // times costs one parse. The three functions below work the same way.
  static const RecordLayout layout = parseLayout(kFileNamePromptLayout);
  return layout;
}
const RecordLayout& postFitPrompt() {
  static const RecordLayout layout = parseLayout(kPostFitPromptLayout);
  return layout;
}
const RecordLayout& fileNameAnswer() {
  static const RecordLayout layout = parseLayout(kFileNameAnswerLayout);
  return layout;
}
const RecordLayout& menuAnswer() {
  static const RecordLayout layout = parseLayout(kMenuAnswerLayout);
  return layout;
}

bool isBlank(const std::string& field) {
  // An empty string counts as blank too, since the search then finds nothing.
  return field.find_first_not_of(' ') == std::string::npos;
}

// A one-letter answer: the letter in position 1 and blanks in all the others.
bool isLetter(const std::string& field, char letter) {
  // The check of the remaining positions keeps a name such as NOVA from being taken for the answer
  // N.
  return !field.empty() && field[0] == letter && isBlank(field.substr(1));
}

class Dialogue {
 public:
  Dialogue(std::istream& keyboard, std::ostream& screen, int screenDescriptor)
      : screen_(screen, screenDescriptor), keyboard_(keyboard, screen_) {}

  // stop() runs only when the loop ends normally; an exception skips it, and runProgram then
  // closes the units itself.
  void run() {
    State state = State::AskFileName;
    while (state != State::Stop) state = step(state);
    stop();
  }

  void closeUnits() {
    session_.units.observationFile.reset();
    session_.units.scanFile.reset();
  }

  ConsoleSink& screen() { return screen_; }

 private:
  State step(State state) {
    switch (state) {
      case State::AskFileName:
        return askFileName();
      case State::LoadObservations:
        return loadObservations();
      case State::SettingsDialogue:
        return settingsDialogue();
      case State::FitRun:
        return fitRun();
      case State::SolutionReport:
        // Done before the report reads fitOrder from the same settings. The returned period is
        // kept in the session because writeOutputs passes it on later, so files and report speak
        // of the same fit.
        session_.reportedPeriod = stepBackToLastFit(session_.settings);
        writeSolutionReport(screen_, session_.observations, session_.settings.fitOrder,
                            session_.reportedPeriod, session_.solution);
        return State::PostFitMenu;
      case State::PostFitMenu:
        return postFitMenu();
      case State::WriteOutputFiles:
        return writeOutputs();
      case State::Stop:
        break;
    }
    return State::Stop;
  }

  // Reads one answer into nameField; false at the end of console input.
  bool readAnswer(const RecordLayout& layout) {
    // Blanks the whole field first: a menu answer fills only 12 of the 16 characters, and the tail
    // of an earlier file name would otherwise stay behind it and spoil the one-letter tests.
    session_.nameField.assign(kNameFieldLength, ' ');
    const Target target[] = {&session_.nameField};
    if (readRecords(keyboard_, layout, target, {.endOfInput = true}) == ReadOutcome::Done) {
      return true;
    }
    // Remembered for stop(), which then ends the line that the unanswered prompt left open.
    keyboardEnded_ = true;
    return false;
  }

  State askFileName() {
    writeRecords(screen_, fileNamePrompt(), {});
    if (!readAnswer(fileNameAnswer())) return State::Stop;
    return isBlank(session_.nameField) ? State::Stop : State::LoadObservations;
  }

  State loadObservations() {
    // Cleared before the load is tried, so that a solution from the previous file cannot be
    // written out with the new observations.
    session_.solution.valid = false;
    const LoadOutcome outcome =
        loadObservationFile(session_.nameField, screen_, session_.units, session_.observations);
    // Every load that opened both files starts the settings again from their defaults.
    if (bothFilesOpened(outcome)) session_.settings = FitSettings{};
    // Any outcome but Loaded asks for a name again, even if the settings have just been reset.
    return outcome == LoadOutcome::Loaded ? State::SettingsDialogue : State::AskFileName;
  }

  State settingsDialogue() {
    switch (runSettingsDialogue(screen_, keyboard_, session_.observations, session_.settings)) {
      case SettingsOutcome::StartRun:
        return State::FitRun;
      case SettingsOutcome::ShowReport:
        return State::SolutionReport;
      case SettingsOutcome::EndOfInput:
        break;
    }
    return State::Stop;
  }

  State fitRun() {
    // Lives exactly as long as this function: its destructor puts the earlier Ctrl-C action back
    // before the settings prompt appears. It must outlive runFits, which holds a pointer to its
    // flag.
    const RunInterruption interruption;
    // The scan file is used without a test because this state is reached only through the settings
    // dialogue, and that only after a load that returned Loaded.
    runFits(screen_, *session_.units.scanFile, session_.observations, session_.settings,
            session_.solution, session_.tables,
            RunControl{.workers = workers_, .interrupted = &interruption.requested()});
    return State::SettingsDialogue;
  }

  State postFitMenu() {
    writeRecords(screen_, postFitPrompt(), {});
    if (!readAnswer(menuAnswer())) return State::Stop;
    const std::string& answer = session_.nameField;
    // The order of the tests matters: blank and the single letters X and N are commands, and
    // whatever is left is taken as a file name.
    if (isBlank(answer)) return State::SettingsDialogue;
    if (isLetter(answer, 'X') || isLetter(answer, 'x')) {
      session_.units.scanFile.reset();
      return State::Stop;
    }
    if (isLetter(answer, 'N') || isLetter(answer, 'n')) return State::AskFileName;
    // Keeps the full line beside nameField, which holds only its first 12 characters; of a
    // 15-character answer the field has lost three.
    typedAnswer_ = keyboard_.lastRecord();
    return State::WriteOutputFiles;
  }

  State writeOutputs() {
    // The typed answer, before its cut to 12 characters, decides whether it names the files at
    // all; a missing solution is reported first, by writeOutputFiles.
    if (session_.solution.valid) {
      // A refused name goes back to the menu before writeOutputFiles is called, so another name
      // can be typed.
      if (const auto refusal = outputNameRefusal(typedAnswer_, session_.nameField)) {
        writeMessage(screen_, *refusal);
        return State::PostFitMenu;
      }
    }
    // Holds the names of the units still open, so that writeOutputFiles knows which files the
    // session is using.
    std::vector<std::string> filesInUse;
    if (session_.units.observationFile) {
      filesInUse.emplace_back(session_.units.observationFile->fileName());
    }
    if (session_.units.scanFile) filesInUse.push_back(session_.units.scanFile->name());
    const OutputOutcome outcome = writeOutputFiles(
        session_.nameField, screen_, session_.observations, session_.solution,
        ReportedFit{session_.settings.fitOrder, session_.reportedPeriod}, filesInUse);
    return outcome == OutputOutcome::Refused ? State::PostFitMenu : State::SettingsDialogue;
  }

  void stop() {
    // At the end of console input the cursor may still stand behind a prompt.
    if (screen_.cursorBehindPrompt() && keyboardEnded_) screen_.putText("\n");
    closeUnits();
    screen_.putText("Stop - Program terminated.\n");
    // Flushed while still inside run(), so a console write that fails here reaches the handlers of
    // runProgram and the exit status is not 0.
    screen_.flush();
  }

  // Must stay declared before keyboard_: members are built in this order, and the keyboard source
  // is constructed with a reference to the screen.
  ConsoleSink screen_;
  ConsoleSource keyboard_;
  Session session_;
  bool keyboardEnded_ = false;
  std::string typedAnswer_;  // the last answer of the post-fit menu, whole
  std::int32_t workers_ = fitWorkerCount();
};

}  // namespace

// The dialogue is created outside the try block so that the handlers can still flush its screen
// and close its units.
int runProgram(std::istream& keyboard, std::ostream& screen, std::ostream& errors,
               int screenDescriptor) {
  Dialogue dialogue(keyboard, screen, screenDescriptor);
  // What the console still holds goes out before the report; a console that fails on it has
  // its own report already.
  auto flushScreen = [&dialogue] {
    try {
      dialogue.screen().flush();
    } catch (const ConsoleWriteError&) {
    }
  };
  try {
    dialogue.run();
    return 0;
  } catch (const ConsoleWriteError& error) {
    // The reader of a pipe has gone (`| head`): nothing more to say, to no one.
    if (error.readerGone()) {
      dialogue.closeUnits();
      return kConsoleReaderGone;
    }
    // The console is not flushed here as in the other handlers, because it is the console that
    // failed.
    writeErrorReport(errors, error);
    errors.flush();
  } catch (const FatalError& error) {
    flushScreen();
    writeErrorReport(errors, error);
    errors.flush();
  } catch (const std::bad_alloc&) {
    flushScreen();
    errors << "? Error: Not enough memory\n";
    errors.flush();
  }
  // Reached from each handler except the one for a vanished reader, which closes the units and
  // returns its own status.
  dialogue.closeUnits();
  return 1;
}

}  // namespace lcfit
