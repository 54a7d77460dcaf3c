// Intentionally empty: keeps the platform library non-empty while its
// facilities are added one file at a time.
