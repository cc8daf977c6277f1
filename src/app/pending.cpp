// Temporary empty bodies for calls whose owners have not implemented them yet, so
// the program links and runs. Each owner deletes its stand-ins here when the real
// function lands.
