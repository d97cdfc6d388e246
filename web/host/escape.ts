// Every outside text placed into markup goes through here.
const entities: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

export function esc(text: unknown): string {
  return String(text ?? '').replace(/[&<>"]/g, (ch) => entities[ch]);
}
