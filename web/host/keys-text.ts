// The "Keys" line of the how-to card: every key the game answers to.
export const KEYS_LINE =
  'In a level: ← → or A D aim (a tap turns a small step, holding turns faster and faster; with ' +
  'Shift, one fine step a press), Space or Enter shoots, X swaps, ' +
  '1 arms the bomb, 2 the rainbow, P or Esc pauses. On the map: ← → Page Up Page Down scroll, ' +
  'Home goes to your level, Enter opens it. Esc closes a card or panel; Tab moves between buttons.';
