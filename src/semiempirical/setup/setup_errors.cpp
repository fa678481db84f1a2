/*
 * Sends the text to the sink first, because _Error does not return.
 */
#include "semiempirical/setup/setup_errors.hpp"

#include "semiempirical/frame/texts.hpp"

void StopWithText(EMD id, const char *text) {
  ErrorPrint(text);
  SetErrorMessage(0);
  _Error(id);
}
