#include "frame/session_record.h"

SessionRecord Session;

void ResetSession() { Session = SessionRecord{}; }
