// Replaced by the runtime's services.
