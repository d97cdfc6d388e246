// The page's script: makes the sound engine, then starts the level host.
const canvas = document.getElementById('game');
if (canvas) canvas.setAttribute('data-ready', '1');
