// Replaced by the test support code.
