// The page's one polite live region: what a screen reader hears without
// asking. Only changes the user should know of at once (a new selection, the
// data going offline or coming back); never a ticking clock.

/** Says a text once, politely; the same text said again is heard again. */
export function announce(text: string): void {
  const region = document.getElementById('announcer');
  if (!region) return;
  // A region whose text stays the same announces nothing: a repeat differs by a trailing no-break space.
  region.textContent = region.textContent === text ? `${text}\u00a0` : text;
}
