// The page's script: makes the sound engine, then starts the level host.
import { GAME_CONFIG } from './host/config';
import { GAME_MODULE } from './host/game-module';
import { startHost } from './host/host';
import { createServices } from './services';
import { startPageSound } from './sound';

const sound = startPageSound(window);
// The player services plug into the host through the `Services` interface of host/types.ts.
const services = createServices();
startHost({ config: GAME_CONFIG, module: GAME_MODULE, sound, services, version: __VERSION__ });
