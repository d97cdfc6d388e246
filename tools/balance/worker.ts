// A worker thread of the balance run: takes jobs one at a time and answers with their figures.
import { parentPort } from 'node:worker_threads';
import { runJob, type Job } from './job';

const port = parentPort;
if (!port) throw new Error('the balance worker runs only as a worker thread');
port.on('message', (job: Job) => port.postMessage(runJob(job)));
